// Attachment carry-over of a recut: pair files, end matching and the move of the attachments
// to the new section items.
#include "app/section_attachments.h"

#include <algorithm>
#include <vector>

#include "access/accessors.h"
#include "access/ranges.h"
#include "app/cut_annotations.h"
#include "app/cut_annotations_inner.h"
#include "app/cut_view.h"
#include "app/drawing_session.h"
#include "app/nodes.h"
#include "app/view_projection.h"
#include "entitydb/entity_classes.h"
#include "entitydb/refs.h"
#include "entitydb/shortcuts.h"
#include "services/model_data/model_annotations.h"
#include "services/model_data/model_geometry.h"
#include "services/shared/section_boundary.h"
#include "curves/curves.h"
#include "runtime/heap.h"
#include "runtime/paged.h"
#include "runtime/report.h"

// Carries attachments from the items of an old cut to those of a new one. attachment_pairs_collect
// fills two parallel units with pairs through this insertion; attachments_transfer reads them
// back, takes the link of each old item, gathers the new items with that link and rebinds the ends
// that point at the old item. It looks the old cut item up again, so its record must still exist
// then. Where an annotation keeps its ends is decided by end_source_of, and counting, reading and
// rebinding must all follow that same choice. Records and ends are numbered from 1.
void attachment_pair_insert(const std::int32_t* annotation_unit, const std::int32_t* item_unit,
                            std::int32_t* count, const entity_tag* annotation,
                            const entity_tag* item) {
    std::int32_t place = *count + 1;
    // The last pair is left out because a match there would lead to the same place, *count + 1.
    // With annotations 10, 10, 20, 30 held, a further 20 matches at k = 3 and takes place 4, and
    // 30 moves to record 5.
    for (std::int32_t k = 1; k < *count; ++k) {
        std::int32_t word = 0;
        paged_file_read_record(annotation_unit, &k, &word, nullptr);
        if (static_cast<entity_tag>(word) != *annotation) continue;
        place = k + 1;
        break;
    }
    // The pairs from the place on move one record down, the last first.
    for (std::int32_t k = *count; k >= place; --k) {
        // Record k + 1 was copied onward in the round before, or is the free one behind the last
        // pair, so nothing is lost. Both units move alike, as record k of each makes up one pair.
        const std::int32_t to = k + 1;
        for (const std::int32_t* unit : {annotation_unit, item_unit}) {
            std::int32_t word = 0;
            paged_file_read_record(unit, &k, &word, nullptr);
            paged_file_write_record(unit, &to, &word, nullptr);
        }
    }
    const auto annotation_word = static_cast<std::int32_t>(*annotation);
    const auto item_word = static_cast<std::int32_t>(*item);
    paged_file_write_record(annotation_unit, &place, &annotation_word, nullptr);
    paged_file_write_record(item_unit, &place, &item_word, nullptr);
    ++*count;
}

// Squares are compared, so no root is needed, and the comparison is strict. With a tolerance of
// 0.01 the limit is 0.0001: a point off by 0.005 on two axes gives 0.00005 and touches, one off by
// 0.02 on one axis gives 0.0004 and does not.
void attachment_end_find(const double point[3], const double ends[6], std::int32_t* end_out) {
    const double tolerance = tolerance_table_get(TOLERANCE_LENGTH_KIND);
    const double limit = tolerance * tolerance;
    *end_out = 0;
    for (std::int32_t end = 1; end <= 2; ++end) {
        const double* at = ends + 3 * (end - 1);
        double squared = 0;
        for (int k = 0; k < 3; ++k) squared += (point[k] - at[k]) * (point[k] - at[k]);
        if (squared < limit) {
            *end_out = end;
            return;
        }
    }
}

// An entry that occurs twice in the first array and is found in the second is written twice, so
// the output can be as long as the first array.
void candidate_intersection(const entity_tag* first, const std::int32_t* first_count,
                            const entity_tag* second, const std::int32_t* second_count,
                            entity_tag* out, std::int32_t* out_count) {
    *out_count = 0;
    // A negative count is taken as 0, which keeps the end pointer from falling before the array.
    const entity_tag* second_end = second + std::max(*second_count, 0);
    for (std::int32_t k = 0; k < *first_count; ++k)
        if (std::find(second, second_end, first[k]) != second_end) out[(*out_count)++] = first[k];
}

// A caller may start with null, room 0 and none found; the first hit then allocates. For 125 hits
// the array grows at the 1st and the 101st and ends with room for 200.
void attachment_candidates_scan(const std::int32_t* item_unit, const std::int32_t* link_unit,
                                const std::int32_t* count, const std::int32_t* link,
                                entity_tag** array, std::int32_t* capacity, std::int32_t* found) {
    for (std::int32_t k = 1; k <= *count; ++k) {
        std::int32_t word = 0;
        paged_file_read_record(link_unit, &k, &word, nullptr);
        if (word != *link) continue;
        if (*found == *capacity) {
            // The size is worked out in 64 bits because mem_realloc is given a 32-bit one. A size
            // above INT32_MAX takes the same path as a failed allocation.
            const std::int64_t bytes =
                (static_cast<std::int64_t>(*capacity) + CANDIDATE_STEP) * sizeof(entity_tag);
            void* grown = bytes <= INT32_MAX ? mem_realloc(*array, static_cast<std::int32_t>(bytes))
                                             : nullptr;
            if (grown == nullptr) {
                // The caller's variables are emptied before the report because
                // attachments_transfer frees the array after an error; a pointer left here would
                // be freed twice. The old room is kept aside for the message. The report must not
                // return, since the code below takes grown as the new array.
                const std::int32_t held = *capacity;
                mem_free(*array);
                *array = nullptr;
                *capacity = 0;
                *found = 0;
                report_error(__FILE__, __LINE__,
                             "the candidates of a section item cannot grow beyond %d entries",
                             held);
            }
            *array = static_cast<entity_tag*>(grown);
            *capacity += CANDIDATE_STEP;
        }
        std::int32_t item = 0;
        paged_file_read_record(item_unit, &k, &item, nullptr);
        (*array)[(*found)++] = static_cast<entity_tag>(item);
    }
}

namespace {

// Doubles of a spline pole: x, y, z and the weight.
constexpr std::int32_t POLE_DOUBLES = 4;

// The two ends (start, end) of the curve that draws an item in the view; false when it is drawn
// by no line or spline.
bool item_curve_ends(entity_tag item, double ends[6]) {
    // The geometry is read from the item's owner, not from the item itself; without an owner there
    // is no curve to measure.
    entity_tag owner = item_owner_get(item);
    if (owner == 0) return false;
    if (entity_class_code(&owner) == CLASS_LINE.value)
        return model_line_get(&owner, ends, ends + 3) == 0;
    std::int32_t count = 0, order = 0;
    if (entity_class_code(&owner) != CLASS_SPLINE.value ||
        spline_size_get(&owner, &count, &order) != 0 || count < 2)
        return false;
    std::vector<double> knots(static_cast<std::size_t>(count + order)),
        poles(static_cast<std::size_t>(POLE_DOUBLES * count));
    std::int16_t kind = 0, periodic = 0;
    (void)spline_data_get(&owner, &count, &order, &kind, &periodic, knots.data(), poles.data());
    std::copy(poles.begin(), poles.begin() + 3, ends);
    // The first and last poles serve as the curve's ends, and their weights are left out. With 5
    // poles there are 20 doubles: the last pole begins at index 16, its coordinates are 16 to 18,
    // and 19 is the weight.
    std::copy(poles.end() - POLE_DOUBLES, poles.end() - POLE_DOUBLES + 3, ends + 3);
    return true;
}

// Code 0 means no owner. Two items without one therefore count as the same kind in
// attachment_candidate_pick.
std::int32_t item_kind_code(entity_tag item) {
    entity_tag owner = item_owner_get(item);
    return owner == 0 ? 0 : entity_class_code(&owner);
}

// ---- End descriptors -------------------------------------------------------------------------
// Where an annotation's ends are kept. A point annotation (class 25, subtype 37) keeps its ends as
// the targets of its attachment record, all at the record's point (base point plus offset). A note
// or dimension block (classes 25 and 26) or a split target (class 135) with attachments keeps one
// end per attachment: its target, and in the attachment's kind word the curve end the end sits at
// (1 the start, 2 the end, 0 elsewhere); the end's point is that curve end of the target. Any
// other annotation's ends are the ones the shared model services keep.
enum class end_source : std::uint8_t { kept, point_record, attachments };

// The subtype is tested first because a point annotation shares the class of a note and would
// otherwise be read through its attachments if it had some. A block without attachments falls
// through to the kept ends.
end_source end_source_of(entity_tag annotation) {
    const std::int32_t code = entity_class_code(&annotation);
    if (code == CLASS_NOTE.value && entity_subtype_code(&annotation) == NOTE_ATTACHMENT)
        return end_source::point_record;
    if ((code == CLASS_NOTE.value || code == CLASS_DIMENSION.value ||
         code == CLASS_SPLIT_TARGET.value) &&
        annotation_attachment_count(&annotation) > 0)
        return end_source::attachments;
    return end_source::kept;
}

struct point_record {
    entity_tag targets[ATTACHMENT_TARGETS] = {};
    std::int32_t count = 0;
    double point[3] = {};
};
// Of the doubles read, 0 to 2 are the base and 3 to 5 the offset: (10, 5, 0) and (2, -1, 0) give
// (12, 4, 0). The record is read anew at each call, so targets changed by attachment_rebind are
// seen.
point_record point_record_of(entity_tag annotation) {
    point_record out;
    entity_tag links[2] = {};
    double record[ATTACHMENT_DOUBLES] = {};
    std::int32_t link_count = 0;
    class25_sub37_record_get(&annotation, out.targets, &out.count, record, &link_count, links);
    for (int k = 0; k < 3; ++k) out.point[k] = record[k] + record[3 + k];
    return out;
}

// Ends run from 1 to this number. It has to come from the same source that end_descriptor_get
// reads, or attachments_transfer would ask for ends that are not there.
std::int32_t ends_count(entity_tag annotation) {
    switch (end_source_of(annotation)) {
        case end_source::point_record:
            return point_record_of(annotation).count;
        case end_source::attachments:
            return annotation_attachment_count(&annotation);
        case end_source::kept:
            break;
    }
    return attachment_end_count(annotation);
}

// End k of the annotation: its target, the curve end it sits at as kept (-1 where the source
// keeps a point instead) and its point.
struct end_descriptor {
    entity_tag target = 0;
    // With -1, attachment_end_kind measures the point against the curve; 0 is already an answer,
    // meaning neither end.
    std::int32_t curve_end = -1;
    double point[3] = {};
};
end_descriptor end_descriptor_get(entity_tag annotation, std::int32_t end) {
    end_descriptor out;
    switch (end_source_of(annotation)) {
        case end_source::point_record: {
            const point_record record = point_record_of(annotation);
            // An end out of range leaves the target 0, while the point is still filled in, as it
            // belongs to the whole record.
            if (end >= 1 && end <= record.count) out.target = record.targets[end - 1];
            std::copy(record.point, record.point + 3, out.point);
            return out;
        }
        case end_source::attachments: {
            std::int32_t kind = 0, value = 0;
            // If the query fails, curve_end stays -1 and the point stays at the origin.
            if (entprop_query_five_b(&annotation, end, &out.target, &kind, &value) != 0) return out;
            out.curve_end = kind == 1 || kind == 2 ? kind : 0;
            double ends[6];
            // Kind 1 copies ends[0] to ends[2], kind 2 ends[3] to ends[5]. For a target drawn by
            // no line or spline the end becomes 0, so that attachment_target_choose does not
            // compare candidates with a point that was never filled in.
            if (out.curve_end != 0 && item_curve_ends(out.target, ends))
                std::copy(ends + 3 * (out.curve_end - 1), ends + 3 * out.curve_end, out.point);
            else
                out.curve_end = 0;
            return out;
        }
        case end_source::kept:
            break;
    }
    const attachment_end_record record = attachment_end_get(annotation, end);
    out.target = record.target;
    std::copy(record.point, record.point + 3, out.point);
    return out;
}

// The annotations with an end on the item: those whose ends the shared services keep, then
// point annotations and blocks attached to it, each once.
std::vector<entity_tag> annotations_on_item(entity_tag item) {
    std::vector<entity_tag> out = attachments_of_item(item);
    // Holders from the two later sources are checked against all found so far, since one
    // annotation can be reached in several ways and a repeat would be stored as a second, equal
    // pair.
    const auto add = [&](entity_tag annotation) {
        if (std::find(out.begin(), out.end(), annotation) == out.end()) out.push_back(annotation);
    };
    // The targets are kept on the annotation; the inverse key leads from the item back to its
    // holders.
    const attribute_key targets_inverse =
        attribute_key_inverse(annotation_keys::attachment_targets());
    for (const entity_tag holder : cut_inner::ref_rows(item, targets_inverse)) add(holder);
    for (const entity_tag holder : annotations_attached_to(item)) add(holder);
    return out;
}

}  // namespace

void attachment_pairs_collect(const entity_tag* cut_item, std::int32_t* annotation_unit,
                              std::int32_t* item_unit, std::int32_t* count) {
    *count = 0;
    *annotation_unit = cut_unit_new(ATTACHMENT_ANNOTATION_UNIT);
    *item_unit = cut_unit_new(ATTACHMENT_ITEM_UNIT);
    // Both units are made before this lookup, so the caller has two units to close even when there
    // is no record and the count is 0.
    const cut_item_record* record = cut_item_get(*cut_item);
    if (record == nullptr) return;
    // A pair names an annotation and an item, not an end; attachments_transfer goes through the
    // ends itself.
    for (const entity_tag item : record->items)
        for (const entity_tag annotation : annotations_on_item(item))
            attachment_pair_insert(annotation_unit, item_unit, count, &annotation, &item);
}

void attachment_end_kind(const entity_tag* annotation, const std::int32_t* end,
                         std::int32_t* kind_out, double point_out[3]) {
    const end_descriptor descriptor = end_descriptor_get(*annotation, *end);
    std::copy(descriptor.point, descriptor.point + 3, point_out);
    if (descriptor.curve_end >= 0) {
        *kind_out = descriptor.curve_end;
        return;
    }
    *kind_out = 0;
    // Only the point is known here, so the end is found by distance. An item without a measurable
    // curve leaves the kind at 0.
    double ends[6];
    if (item_curve_ends(descriptor.target, ends)) attachment_end_find(point_out, ends, kind_out);
}

void attachment_candidate_pick(const std::int32_t* kind_code, const entity_tag* candidates,
                               const std::int32_t* count, entity_tag* out) {
    *out = *count > 0 ? candidates[0] : 0;
    // The fallback is already in *out, so the loop only has to replace it. Among kinds A, B, B the
    // second candidate is picked for B and the first for C.
    for (std::int32_t k = 0; k < *count; ++k) {
        if (item_kind_code(candidates[k]) != *kind_code) continue;
        *out = candidates[k];
        return;
    }
}

void attachment_target_choose(const entity_tag* annotation, const double point[3],
                              const std::int32_t* end_kind, const entity_tag* candidates,
                              const std::int32_t* count, entity_tag* out) {
    std::vector<entity_tag> touching;
    // A kind of 0 ends the loop at once and leaves all candidates open. Otherwise either end of a
    // candidate will do, not just the one of the same number, since a new curve may run the other
    // way.
    for (std::int32_t k = 0; *end_kind != 0 && k < *count; ++k) {
        double ends[6];
        std::int32_t end = 0;
        if (item_curve_ends(candidates[k], ends)) attachment_end_find(point, ends, &end);
        if (end != 0) touching.push_back(candidates[k]);
    }
    // The class comes from the item at the annotation's end 1, whichever end is being replaced.
    const std::int32_t code = item_kind_code(end_descriptor_get(*annotation, 1).target);
    if (touching.empty()) {
        attachment_candidate_pick(&code, candidates, count, out);
        return;
    }
    const auto touching_count = static_cast<std::int32_t>(touching.size());
    attachment_candidate_pick(&code, touching.data(), &touching_count, out);
}

void attachment_rebind(const entity_tag* annotation, const std::int32_t* end,
                       const entity_tag* item) {
    switch (end_source_of(*annotation)) {
        case end_source::point_record: {
            // The range check keeps a target from being written beyond those the record counts.
            if (*end < 1 || *end > point_record_of(*annotation).count) return;
            const attribute_key key = annotation_keys::attachment_targets();
            const attribute_key inverse = attribute_key_inverse(key);
            const std::int32_t one = 1;
            // One reference is written, at position *end. The inverse key goes with it because
            // annotations_on_item finds point annotations through that key.
            attr_put_refs(annotation, &key, &inverse, end, &one, item);
            return;
        }
        case end_source::attachments:
            (void)annotation_attachment_retarget(*annotation, *end, *item);
            return;
        case end_source::kept:
            break;
    }
    // The record is read first so that its point can be handed back unchanged with the new item.
    const attachment_end_record record = attachment_end_get(*annotation, *end);
    attachment_end_set(*annotation, *end, *item, record.point);
}

void attachments_transfer(const std::int32_t* annotation_unit, const std::int32_t* item_unit,
                          const std::int32_t* pair_count, const entity_tag* old_cut_item,
                          const std::int32_t* new_item_unit, const std::int32_t* new_link_unit,
                          const std::int32_t* new_count, const entity_tag* view) {
    const cut_item_record* old = cut_item_get(*old_cut_item);
    if (old == nullptr) return;
    entity_tag* candidates = nullptr;
    std::int32_t capacity = 0;
    // An error inside makes guard_cleanup return false instead of leaving this function, so the
    // candidates are freed first and the error is raised again afterwards.
    const bool finished = guard_cleanup([&] {
        for (std::int32_t pair = 1; pair <= *pair_count; ++pair) {
            const auto annotation =
                static_cast<entity_tag>(cut_unit_word_get(*annotation_unit, pair));
            const auto old_item = static_cast<entity_tag>(cut_unit_word_get(*item_unit, pair));
            const auto place = std::find(old->items.begin(), old->items.end(), old_item);
            if (place == old->items.end()) continue;
            // The links run parallel to the items: with items 11, 12 and links 77, 78, old item 12
            // leads to the new items linked to 78.
            const auto link = static_cast<std::int32_t>(
                old->links[static_cast<std::size_t>(place - old->items.begin())]);
            // The count starts over for each pair while the room is kept, so the array is reused
            // and grows only for a longer list.
            std::int32_t found = 0;
            attachment_candidates_scan(new_item_unit, new_link_unit, new_count, &link, &candidates,
                                       &capacity, &found);
            entity_tag first_choice = 0;
            bool rebound = false;
            for (std::int32_t end = 1; end <= ends_count(annotation); ++end) {
                // Ends on other items stay as they are here; those items have pairs of their own
                // if they belong to the old cut.
                if (end_descriptor_get(annotation, end).target != old_item) continue;
                std::int32_t kind = 0;
                double point[3];
                attachment_end_kind(&annotation, &end, &kind, point);
                entity_tag chosen = 0;
                attachment_target_choose(&annotation, point, &kind, candidates, &found, &chosen);
                if (first_choice == 0) first_choice = chosen;
                // Without candidates the choice is 0 and the end keeps its old item.
                if (chosen == 0) continue;
                attachment_rebind(&annotation, &end, &chosen);
                rebound = true;
            }
            // The pair can come from a reference that no end reports as its target. End 1 then
            // takes the first candidate, without regard to position or class.
            if (!rebound && found > 0) {
                const std::int32_t end = 1;
                attachment_rebind(&annotation, &end, &candidates[0]);
                first_choice = candidates[0];
            }
            // The annotation follows its new items: it is drawn again with them.
            if (rebound || first_choice != 0) {
                const std::int32_t no_pair[2] = {0, 0};
                entity_node_attach_pair(&annotation, no_pair);
            }
            // This is done only for an annotation that already has a range with the view, in
            // either sense, and for the owner of the first item chosen, not for that of each
            // rebound end.
            if (first_choice != 0 && range_exists_either_sense(annotation, *view))
                range_op_ref(item_owner_get(first_choice), RANGE_SENSE_DRAWN, *view);
        }
    });
    mem_free(candidates);
    if (!finished) error_reraise();
}
