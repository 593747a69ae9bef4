// The projection pass of cut views (cut_projection_pass.h).
#include "app/cut_projection_pass.h"

#include "app/cut_curve_ranges.h"
#include "curves/curves.h"
#include "graphics/display/display.h"
#include "runtime/report.h"

namespace {

// The activity the pass runs in.
constexpr std::int32_t ACTIVITY_PROJECTION = 13;
// The output's mode for a cut view's pass.
constexpr std::int32_t PROJECTION_OUTPUT_MODE = 2;
// Stands in for a negative pen; a pen of 0 is passed on as it is.
constexpr std::int32_t PEN_DEFAULT = 8;
constexpr std::int32_t WIDTH_DEFAULT = 3;
// Places of the record's integers.
constexpr std::size_t RECORD_CURVE_AT = 1;
// The highest place read from a record, so the walk's one size check against it also covers places
// 1, 3 and 4.
constexpr std::size_t RECORD_SOURCE_AT = 5;

struct PassState {
    std::int32_t abort = 0;      // 1: the walk stops
    std::int32_t last_node = 0;  // the node of the last polyline record (negative: converted)
};
// Shared by the whole recursive walk, so two passes cannot run interleaved.
PassState pass;

}  // namespace

// Setting the flag before a pass has no effect, since projection_pass_run clears it just before
// the walk.
void projection_abort_set(std::int32_t value) {
    pass.abort = value;
}
std::int32_t projection_abort_get() {
    return pass.abort;
}

void projection_pass_run(const entity_tag* view, const std::int32_t* flag,
                         const std::int32_t* count, const std::int32_t* pen,
                         const std::int32_t* width) {
    activity_begin_hook(ACTIVITY_PROJECTION);
    // Forgets the node of an earlier pass, whose id could otherwise match one in this tree.
    pass.last_node = 0;
    projection_output_open(*view, *flag == 1 ? 1 : 0, *count > 0 ? *count : -1,
                           *pen < 0 ? PEN_DEFAULT : *pen, *width < 0 ? WIDTH_DEFAULT : *width,
                           PROJECTION_OUTPUT_MODE);
    // Closing the output is inside the guard, so a walk that fails skips it. The end hook runs on
    // both paths, and after a failure the output is aborted before the error is raised again for
    // the caller.
    const bool finished = guard_jump([&] {
        pass.abort = 0;
        projection_tree_walk(projection_tree_root());
        projection_output_close();
    });
    activity_end_hook(ACTIVITY_PROJECTION);
    if (finished) return;
    projection_output_abort();
    error_reraise();
}

void projection_tree_walk(const projection_node* node) {
    for (const projection_node* at = node; at != nullptr; at = at->sibling) {
        // Children go before the node's own records, so last_node is not overwritten by another
        // node between two records of this one. The abort test that follows lets a stop deep in
        // the tree unwind every level.
        if (at->child != nullptr) projection_tree_walk(at->child);
        if (pass.abort == 1) return;
        // One word for all records of the node: what converting one record leaves in it affects
        // the next.
        std::int32_t position = 0;
        for (const projection_record& record : at->records) {
            if (pass.abort == 1) return;
            if (record.ints.size() <= RECORD_SOURCE_AT) continue;
            bool convert = true;
            // The sign of last_node saves asking the output twice. For node 7, a yes stores 7 and
            // its later polylines are skipped; a no stores -7 and they are converted directly.
            // Records of other kinds are always converted.
            if (record.ints[RECORD_CURVE_AT] == RECORD_POLYLINE && at->id != -pass.last_node) {
                if (at->id == pass.last_node) {
                    convert = false;  // the output draws this node's polylines whole
                } else if (projection_output_node_whole(at->id)) {
                    pass.last_node = at->id;
                    convert = false;
                } else {
                    pass.last_node = -at->id;
                }
            }
            if (convert) projection_record_convert(*at, record, &position);
        }
    }
}

void projection_record_convert(const projection_node& node, const projection_record& record,
                               std::int32_t* position) {
    const std::int32_t source = record.ints[RECORD_SOURCE_AT];
    if (source == RECORD_SOURCE_EDGE && node.kernel == 0) return;
    if (!projection_output_accepts(record.ints[3], record.ints[4], record.ints[5])) return;
    const std::int32_t kind = record.ints[RECORD_CURVE_AT];
    const auto count = static_cast<std::int32_t>(record.doubles.size());
    double range[2] = {0.0, 1.0}, start[3], end[3];
    const bool closed = record_end_points(kind, count, record.doubles.data(), start, end);
    if (source == RECORD_SOURCE_EDGE) {
        // A closed edge, or one at the whole-curve position, keeps the full range 0 to 1.
        if (!closed && *position != RECORD_WHOLE_CURVE)
            kernel_curve_range(node.kernel, start, end, *position, range);
        projection_output_record(true, node.kernel, range);
        return;
    }
    if (source != RECORD_SOURCE_CURVE_ENTITY) return;
    std::int32_t abort = 0;
    const entity_tag curve = record_curve_match_range(
        node.curves.data(), static_cast<std::int32_t>(node.curves.size()), kind, count,
        record.doubles.data(), range, &abort);
    // Raises the local failure to the pass, so the walk stops as well as this record.
    if (abort != 0) {
        pass.abort = 1;
        return;
    }
    if (curve == 0) return;
    if (closed) {
        *position = RECORD_WHOLE_CURVE;
    } else if (*position > 0) {
        // When the curve's ends coincide, its start and end are the same point, so the position is
        // dropped and cannot force the range to 0 or 1 below.
        double a[3] = {}, b[3] = {};
        (void)curve_end_points_get(&curve, a, b);
        std::int32_t same = 0;
        (void)point_within_tolerance_of(a, b, &same);
        if (same == 1) *position = 0;
    }
    // Start and end are snapped independently: 0.0000004 becomes 0, while 0.25 stays unless the
    // position says that the record starts or covers the curve.
    if (*position == RECORD_STARTS_CURVE || *position == RECORD_WHOLE_CURVE ||
        range[0] < PROJECTION_RANGE_MINIMUM)
        range[0] = 0.0;
    if (*position == RECORD_ENDS_CURVE || *position == RECORD_WHOLE_CURVE ||
        range[1] > PROJECTION_RANGE_MAXIMUM)
        range[1] = 1.0;
    projection_output_record(false, static_cast<std::int32_t>(curve), range);
}
