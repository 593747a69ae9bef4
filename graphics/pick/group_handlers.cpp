// The handlers of groups (class 44), value pairs (class 29), nested blocks (class 71), the symbol
// classes that draw nothing (85 and 89) and the application leader (class 202). Each follows the
// handler contract of class_dispatch.h: hit and status are written first.
#include "graphics/pick/group_handlers.h"

#include <algorithm>
#include <cstdint>

#include "access/access.h"
#include "access/accessors.h"
#include "app/application_records.h"
#include "entitydb/entity_classes.h"
#include "entitydb/shortcuts.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/class_dispatch.h"
#include "graphics/pick/device_options.h"
#include "graphics/pick/placement_guard.h"
#include "graphics/pick/primitive_tests.h"
#include "graphics/pick/terminator_marks.h"
#include "runtime/report.h"
#include "services/shared/model_services.h"
#include "services/shared/point_capture.h"

namespace {
// Value pairs and leaders are drawn solid.
constexpr std::int32_t SOLID = 1;
// The warning of a nested block, which picking does not draw: its class and the word 1.
constexpr std::int32_t NESTED_WARNING[2] = {CLASS_NESTED.value, 1};
// A leader's marks: the dot size and the dot-fill option they are drawn with.
constexpr double LEADER_DOT_SIZE = 0.5;
constexpr std::int32_t LEADER_DOT_FILL = 1;

// Shared result of the classes that draw nothing: the status still says drawn, there is no hit,
// and all three coordinates get PICK_HIT_POINT_NONE, so whatever the caller had in the point is
// overwritten.
std::int32_t no_point(double point[3], std::int32_t* status, std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    std::fill(point, point + 3, PICK_HIT_POINT_NONE);
    return 0;
}

// Point capture suspended for the drawing of a member, resumed on every way out.
struct CaptureSuspended {
    // Suspend and resume are paired by scope, so the object must live exactly as long as the
    // member's dispatch.
    CaptureSuspended() { pick_capture_suspend(); }
    ~CaptureSuspended() { pick_capture_resume(); }
    // Not copyable, since a copy's destructor would resume capture a second time for one suspend.
    CaptureSuspended(const CaptureSuspended&) = delete;
    CaptureSuspended& operator=(const CaptureSuspended&) = delete;
};

// A polyline that the leader's marks may have left open, closed on every way out.
struct MarkPolyline {
    // Flag 1 stands for no open polyline. Setting it on entry keeps a stale 0 from an earlier
    // drawing from making the destructor end a polyline that this leader never began.
    MarkPolyline() { mark_polyline_flag_set(1); }
    ~MarkPolyline() {
        if (mark_polyline_flag_get() != 0) return;
        (void)polyline_end();
        mark_polyline_flag_set(1);
    }
    MarkPolyline(const MarkPolyline&) = delete;
    MarkPolyline& operator=(const MarkPolyline&) = delete;
};

// The members of a group: its member list.
std::int32_t class44_member_count(const entity_tag* group) {
    // The call's return code is ignored. Starting from 0 means that a count left unwritten reads
    // as an empty group, and the loop in pick_class_44 does not run.
    std::int32_t count = 0;
    (void)entity_list_count_f(group, &count);
    return count;
}
// Fetches a range of length one at position k, which counts from 1. A fetch that reports not ok
// gives tag 0, which pick_class_44 skips.
entity_tag class44_member_get(const entity_tag* group, std::int32_t k) {
    entity_tag member = 0;
    std::int32_t ok = 0;
    const std::int32_t one = 1;
    (void)entity_list_range_get(group, &k, &one, &member, &ok);
    return ok != 0 ? member : 0;
}
}  // namespace

// The point is written whether or not reporting is active; only the piece itself depends on it. A
// piece from (0, 0, 0) to (4, 2, 0) gives (2, 1, 0).
void pick_segment_midpoint_report(const std::int32_t* tag, const double piece[6],
                                  double point_out[3]) {
    for (int k = 0; k < 3; ++k) point_out[k] = 0.5 * (piece[k] + piece[3 + k]);
    if (pick_report_active() != 0) pick_report_piece(tag, piece, piece + 3);
}

std::int32_t pick_class_85(const entity_tag*, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    return no_point(point, status, hit);
}

std::int32_t pick_class_89(const entity_tag*, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    return no_point(point, status, hit);
}

std::int32_t pick_class_71(const entity_tag*, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    // Unlike classes 85 and 89, the point becomes the origin here and not PICK_HIT_POINT_NONE, so
    // callers must go by the hit flag.
    std::fill(point, point + 3, 0.0);
    report_warning_pair(NESTED_WARNING);
    return 0;
}

std::int32_t pick_class_29(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    // With the option bit off, the pair counts as drawn without a hit: the pen is not touched and
    // the point keeps the caller's values.
    if ((device_options_get().first_word & OPTION_VALUE_PAIRS) == 0) return 0;
    double segment[6] = {};
    (void)class29_reals_get(tag, segment);
    double piece[6];
    std::int32_t visible = 0;
    pen_set_line_style(&SOLID);
    (void)polyline_begin();
    (void)pick_test_segment(segment, piece, &visible);
    (void)polyline_end();
    // The piece is used only when the test reports it visible; otherwise the point stays as the
    // caller left it.
    if (visible == 0) return 0;
    *hit = 1;
    const std::int32_t word = static_cast<std::int32_t>(*tag);
    pick_segment_midpoint_report(&word, piece, point);
    return 0;
}

// Dispatches each member to its own class handler and merges the results: one hit member makes the
// group hit, while the members' statuses are dropped and the group reports drawn. The point is
// left alone when no member is hit.
std::int32_t pick_class_44(const entity_tag* tag, double point[3], std::int32_t* status,
                           std::int32_t* hit) {
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    const std::int32_t count = class44_member_count(tag);
    for (std::int32_t k = 1; k <= count; ++k) {
        entity_tag member = class44_member_get(tag, k);
        if (member == 0 || entity_property_get_b(&member) != 0) continue;  // skipped
        std::int32_t colour = 0, style = 0, width = 0;
        (void)entity_property_triplet_get(&member, &colour, &style, &width);
        // The pen is set anew for each member from its own properties, because the previous
        // member's handler may have changed it.
        pen_set_all(&colour, &style, &width);
        std::int32_t member_class = 0, subtype = 0;
        entity_type_subtype(&member, &member_class, &subtype);
        // Handlers clear hit and status first, so each member gets its own outputs. Passing the
        // group's would let a later miss erase an earlier hit.
        double member_point[3] = {};
        std::int32_t member_status = 0, member_hit = 0;
        {
            const CaptureSuspended suspended;
            (void)pick_entity_by_class_ref(&member, &member_class, member_point, &member_status,
                                           &member_hit);
        }
        if (member_hit == 0) continue;
        *hit = 1;
        // The last hit member wins: if members 2 and 5 are both hit, the group's point is that of
        // member 5.
        std::copy(member_point, member_point + 3, point);
    }
    return 0;
}

std::int32_t pick_class_202(const entity_tag* tag, double point[3], std::int32_t* status,
                            std::int32_t* hit) {
    // Declared before the placement guard and so destroyed after it: a polyline that the marks
    // left open is ended once the guard is gone.
    const MarkPolyline polyline;
    *status = PICK_STATUS_DRAWN;
    *hit = 0;
    std::int32_t kind = 0;
    double ends[2][3], directions[2];
    application_marks marks{};
    application_record_read(tag, &kind, ends[0], ends[1], directions, &marks);
    std::int32_t colour = 0, style = 0, width = 0;
    (void)entity_property_triplet_get(tag, &colour, &style, &width);
    if (entity_is_highlighted(tag) != 0) {
        std::int32_t light_colour = 0, light_style = 0, light_width = 0;
        highlight_attributes_get(&light_colour, &light_style, &light_width);
        // A highlight colour or width below 1 leaves the entity's own value in place. The
        // highlight width is one higher than the pen's, so 3 sets pen width 2 and 1 sets 0.
        if (light_colour >= 1) colour = light_colour;
        if (light_width >= 1) width = light_width - 1;
    }
    // Both the entity's line style and the highlight's are read but not used, as leaders are
    // solid.
    pen_set_all(&colour, &SOLID, &width);
    std::copy(ends[0], ends[0] + 3, point);  // the first end as stored; nothing below changes it

    double rows[9], placement[9];
    entity_orientation_matrix_get_ref(tag, rows);
    // Transposes the orientation matrix for the guard: placement[1] comes from rows[3],
    // placement[5] from rows[7].
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) placement[3 * i + j] = rows[3 * j + i];
    placement_guard placed(placement);
    // Both ends carry a mark unless the kind is APPLICATION_LISTED_MARK. Then the first entry of
    // the entity's list picks one end by its kind; an entry of another kind, or a failed read,
    // marks neither and the leader cannot be hit.
    bool marked[2] = {true, true};
    if (kind == APPLICATION_LISTED_MARK) {
        entity_tag mark = 0;
        std::int32_t ok = 0;
        const std::int32_t first = 1, one = 1;
        (void)entity_list_range_get(tag, &first, &one, &mark, &ok);
        const std::int32_t mark_kind = ok != 0 ? application_mark_kind_get(&mark) : 0;
        marked[0] = ok != 0 && mark_kind == APPLICATION_MARK_FIRST_END;
        marked[1] = ok != 0 && mark_kind == APPLICATION_MARK_SECOND_END;
    }
    for (int end = 0; end < 2; ++end) {
        if (!marked[end]) continue;
        // The mark's own hit point is discarded: a visible mark at either end sets the hit, but
        // the point reported remains the first end.
        double scratch[3];
        std::int32_t visible = 0;
        (void)pick_mark_test(&marks.kind, ends[end], &directions[end], &marks.size,
                             &marks.fill_flag, &marks.spacing, &marks.opening, &LEADER_DOT_SIZE,
                             &LEADER_DOT_FILL, scratch, &visible);
        if (visible != 0) *hit = 1;
    }
    // The guard's pop is given a copy, so the stored ends and the point already returned do not
    // depend on what it does with its argument.
    double kept[3] = {ends[0][0], ends[0][1], ends[0][2]};
    placed.pop(kept);
    return 0;
}
