// Leader and mark items of annotation blocks, drawn and tested (annotation_block_items.h).
#include "graphics/pick/annotation_block_items.h"

#include <algorithm>

#include "app/annotation_leaders.h"
#include "graphics/display/device.h"
#include "graphics/display/display.h"
#include "graphics/display/gcontext.h"
#include "graphics/display/viewing.h"
#include "graphics/pick/annotation_items.h"
#include "graphics/pick/pick.h"
#include "graphics/pick/terminator_marks.h"
#include "graphics/text_views/text_views.h"

namespace {
constexpr std::int32_t BLOCK_ITEMS_STRAIGHT = 1;
constexpr std::int32_t BLOCK_ITEMS_ARC = 2;
constexpr std::int32_t BLOCK_ITEMS_TEXT = 3;
constexpr std::int32_t BLOCK_ITEMS_MARK = 4;
constexpr std::int32_t BLOCK_NO_FILL = 2;
constexpr int BLOCK_ROW_VALUES = 8;  // two points of x, y, z, w

// The slots of a mark item's parameters (annotation_params_get).
constexpr int MARK_PARAM_FORM = 0;
constexpr int MARK_PARAM_FILL = 2;
constexpr int MARK_AT_X = 0;
constexpr int MARK_AT_Y = 1;
constexpr int MARK_AT_DIRECTION = 2;
constexpr int MARK_AT_SIZE = 3;
constexpr int MARK_AT_OPENING = 4;
constexpr int MARK_AT_DOT_SIZE = 5;

annotation_block_state block_state{};

// The symbol rows of an item and the polyline of its pieces, released and closed on every path,
// also when a test raises an error.
struct BlockItemScope {
    explicit BlockItemScope(std::int32_t kind) {
        annotation_items_load(&kind, block_state.cursor);
        (void)polyline_begin();
    }
    ~BlockItemScope() {
        (void)polyline_end();
        annotation_items_free();
    }
    BlockItemScope(const BlockItemScope&) = delete;
    BlockItemScope& operator=(const BlockItemScope&) = delete;
};

// A played item's count of segments or pieces is the stream's word: at most the pieces the stream
// holds from the item's first are drawn, so a damaged count costs no more than the stream's size.
std::int32_t block_pieces_held(std::int32_t kind, std::int32_t count) {
    if (is_stream_playback() == 0) return count;
    return std::min(count, annotation_played_pieces_left(&kind));
}

// Points read from the entity lie in the block's plane at its depth; played points keep theirs.
void block_depth_give(double* point) {
    if (is_stream_playback() == 0) point[2] = block_state.depth;
}
}  // namespace

annotation_block_state& annotation_block_state_get() {
    return block_state;
}

void pick_block_hit_record(const double point[3]) {
    std::copy(point, point + 3, block_state.hit_point);
    block_state.hit = 1;
    text_anchor_set(point);
}

void pick_block_kind1_item() {
    std::int32_t rows = 0;
    annotation_word_get(block_state.cursor, &rows);
    rows = block_pieces_held(BLOCK_ITEMS_STRAIGHT, rows);
    const BlockItemScope scope(BLOCK_ITEMS_STRAIGHT);
    const std::int32_t one = 1;
    for (std::int32_t row = 1; row <= rows; ++row) {
        double points[BLOCK_ROW_VALUES];
        annotation_point_rows_get(&block_state.context, block_state.cursor, &row, &one, points);
        block_depth_give(points);
        block_depth_give(points + 4);
        double point[3];
        std::int32_t hit = 0;
        annotation_leader_draw_test(block_state.cursor, points, &row, point, &hit);
        if (hit != 0) pick_block_hit_record(point);
    }
}

void pick_block_kind2_item() {
    std::int32_t pieces = 0;
    annotation_value_get(block_state.cursor, &pieces);
    pieces = block_pieces_held(BLOCK_ITEMS_ARC, pieces);
    const BlockItemScope scope(BLOCK_ITEMS_ARC);
    double centre[4], radius = 0.0, first_pair[2], last_pair[2];
    annotation_points_get(&block_state.context, block_state.cursor, centre, &radius, first_pair,
                          last_pair);
    block_depth_give(centre);
    double point[3];
    std::int32_t hit = 0;
    if (pieces < 2) {
        const std::int32_t one = 1;
        annotation_kind2_draw_test(block_state.cursor, centre, &radius, first_pair, &one, point,
                                   &hit);
        if (hit != 0) pick_block_hit_record(point);
        return;
    }
    for (std::int32_t piece = 1; piece <= pieces; ++piece) {
        double pair[2];
        annotation_pair_get(&block_state.context, block_state.cursor, &piece, pair);
        annotation_kind2_draw_test(block_state.cursor, centre, &radius, pair, &piece, point, &hit);
        if (hit != 0) pick_block_hit_record(point);
    }
}

void pick_block_mark_item() {
    // A mark the block counts but does not hold (a damaged model) is not drawn at the origin.
    if (annotation_mark_item_held(&block_state.context, block_state.cursor) == 0) return;
    std::int32_t params[ANNOTATION_PARAMS];
    double values[ANNOTATION_PARAM_BLOCKS];
    annotation_params_get(&block_state.context, block_state.cursor, params, values);
    const std::int32_t kind = params[MARK_PARAM_FORM];
    double position[3] = {values[MARK_AT_X], values[MARK_AT_Y], 0.0};
    position[2] = block_state.depth;
    const double size = std::max(values[MARK_AT_SIZE], BLOCK_MARK_SIZE_MIN);
    const std::int32_t fill = kind == MARK_CIRCLE ? BLOCK_NO_FILL : params[MARK_PARAM_FILL];
    const double spacing = 0.0;  // the default spacing of the marks
    double point[3];
    std::int32_t hit = 0;
    (void)pick_mark_test(&kind, position, &values[MARK_AT_DIRECTION], &size, &fill, &spacing,
                         &values[MARK_AT_OPENING], &values[MARK_AT_DOT_SIZE],
                         &block_state.dot_fill_option, point, &hit);
    if (hit != 0) pick_block_hit_record(point);
}

void pick_block_box_test(const double corners[12], std::int32_t* overlap_out) {
    *overlap_out = 1;
    if (device_does_viewing() != 0) return;
    const viewing_state view = viewing_state_get();
    bool right_of_left = false, left_of_right = false, above_lower = false, below_upper = false;
    bool before_far = view.far_clip == 0, behind_near = view.near_clip == 0;
    for (int k = 0; k < 4; ++k) {
        double p[3];
        display_matrix_transform_point(corners + 3 * k, p);
        right_of_left = right_of_left || p[0] > view.xmin;
        left_of_right = left_of_right || p[0] < view.xmax;
        above_lower = above_lower || p[1] > view.ymin;
        below_upper = below_upper || p[1] < view.ymax;
        // Depth grows towards the eye: the near limit clips above it, the far limit below it.
        behind_near = behind_near || p[2] <= view.near_depth;
        before_far = before_far || p[2] >= view.far_depth;
    }
    *overlap_out =
        right_of_left && left_of_right && above_lower && below_upper && behind_near && before_far
            ? 1
            : 0;
}

void pick_annotation_item(const std::int32_t* kind, std::int32_t* hit_out, double point_out[3]) {
    block_state.context = gcontext_current();
    block_state.cursor[0] = *kind;
    block_state.cursor[1] = 1;
    block_state.cursor[2] = 1;
    block_state.hit = 0;
    std::fill(block_state.hit_point, block_state.hit_point + 3, 0.0);
    switch (*kind) {
        case BLOCK_ITEMS_STRAIGHT:
            pick_block_kind1_item();
            break;
        case BLOCK_ITEMS_ARC:
            pick_block_kind2_item();
            break;
        case BLOCK_ITEMS_TEXT:
            pick_block_text_item();
            break;
        case BLOCK_ITEMS_MARK:
            pick_block_mark_item();
            break;
        default:
            break;  // a kind-5 item (the text's reference values) shows nothing of its own
    }
    *hit_out = block_state.hit;
    std::copy(block_state.hit_point, block_state.hit_point + 3, point_out);
}
